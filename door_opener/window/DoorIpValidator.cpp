#include "door_opener/window/DoorIpValidator.h"

#include "door_opener/core/DoorIpText.h"

QValidator::State TDoorIpValidator::validate(QString& input, int& /*pos*/) const {
    return DoorIpTextProblem(input.toStdString()) ? Invalid : Acceptable;
}
