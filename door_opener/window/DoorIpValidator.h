#pragma once
// The IP edit's validator: an entry (typing, a paste) that would leave text the door core's IP
// rule refuses (DoorIpText.h) is refused whole, so the edit only ever stores what doorctl would
// store too. Qt never runs a validator for setText: a stored text shows as it is.

#include <QValidator>

class TDoorIpValidator : public QValidator {
    Q_OBJECT
public:
    explicit TDoorIpValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};
