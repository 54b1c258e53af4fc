#pragma once
// An edit's character filter for typing and pasting: whatever the operator enters keeps only the
// allowed characters (a paste of "1a2" enters "12"). A typed key outside the set is dropped
// before the edit sees it, so it doesn't replace a selection with nothing. Qt never runs a
// validator for setText, so code that sets an edit's text filters it itself with FilterChars
// (CharFilter.h).

#include <QValidator>

#include <string>

class TCharFilterValidator : public QValidator {
    Q_OBJECT
public:
    // parent: the edit; the filter watches its key presses.
    TCharFilterValidator(std::string allowed, QObject* parent);
    State validate(QString& input, int& pos) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string allowed_;  // UTF-8
};
