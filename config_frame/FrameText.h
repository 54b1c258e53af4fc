#pragma once
// The short conversions the frame's row builders use throughout: a stored UTF-8 text as Qt shows
// it and back, and an entry's number as it goes into a value name ("...-api-name-" + N(i)).

#include <QString>

#include <string>

namespace frame_text {
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }
inline std::string N(int i) { return std::to_string(i); }
}  // namespace frame_text
