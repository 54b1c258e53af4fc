#include "door_opener/CharFilterValidator.h"

#include "door_opener/CharFilter.h"

#include <utility>

TCharFilterValidator::TCharFilterValidator(std::string allowed, QObject* parent)
    : QValidator(parent), allowed_(std::move(allowed)) {}

QValidator::State TCharFilterValidator::validate(QString& input, int& pos) const {
    const QString filtered = QString::fromStdString(FilterChars(input.toStdString(), allowed_));
    if (filtered != input) {
        // Keep the cursor after the characters that stayed in front of it.
        const QString before =
            QString::fromStdString(FilterChars(input.left(pos).toStdString(), allowed_));
        // With digits allowed, "1a2" with the cursor at 2 becomes "12" with the cursor at 1.
        pos = static_cast<int>(before.size());
        input = filtered;
    }
    // The input is already trimmed here, possibly to nothing; returning Invalid instead would make
    // the edit refuse a whole paste.
    return Acceptable;
}
