#include "door_opener/window/TypeAhead.h"

#include <QApplication>

#include <algorithm>

bool TTypeAhead::IsSearchText(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

int TTypeAhead::Find(const QString& typed, int current, const std::vector<QString>& texts) {
    if (!sinceLastKey_.isValid() || sinceLastKey_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
    sinceLastKey_.start();
    const bool newSearch = typed_.isEmpty();
    typed_ += typed.normalized(QString::NormalizationForm_C);
    const bool sameKey = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
    const QString search = sameKey ? typed_.left(1) : typed_;

    const int count = static_cast<int>(texts.size());
    if (count == 0) return -1;
    const int start = (newSearch || sameKey || current < 0) ? (current + 1) % count : current;
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        const QString& text = texts[static_cast<std::size_t>(i)];
        if (text.normalized(QString::NormalizationForm_C).startsWith(search, Qt::CaseInsensitive)) return i;
    }
    return -1;
}
