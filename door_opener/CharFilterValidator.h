#pragma once
// An edit's character filter for typing and pasting: whatever the operator enters keeps only the
// allowed characters (a paste of "1a2" enters "12"). Qt never runs a validator for setText, so
// code that sets an edit's text filters it itself with FilterChars (CharFilter.h).

#include <QValidator>

#include <string>

class TCharFilterValidator : public QValidator {
    Q_OBJECT
public:
    TCharFilterValidator(std::string allowed, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    std::string allowed_;  // UTF-8
};
