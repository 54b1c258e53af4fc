// The timer rows: they store a recurring task's settings as minutes of the day; the program that
// reuses the frame runs the task.

#include "config_frame/TFAppConfig.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/LabelFit.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "platform/base/Exception.h"

#include <QSignalBlocker>
#include <QTimeEdit>

namespace {
// Exclusive upper bound for a stored time: 0 to 1439 are accepted when read back, 1440 is not.
constexpr int kMinutesPerDay = 24 * 60;

// Seconds are dropped: 07:30 becomes 450, and TimeOfMinutes(450) gives 07:30 again.
int MinutesOfDay(QTime t) { return t.hour() * 60 + t.minute(); }
// Needs m in 0 to 1439. 1440 would ask for hour 24, which QTime treats as invalid, so AddTimeEdit
// checks the range before calling this.
QTime TimeOfMinutes(int m) { return QTime(m / 60, m % 60); }

// The time hour:minute, failing with the usual time-encoding message for a time of day that
// doesn't exist.
QTime EncodeTime(int hour, int minute) {
    const QTime t(hour, minute);
    if (!t.isValid()) throw Exception("Invalid argument to time encode");
    return t;
}
}  // namespace

void TFAppConfig::TimerPeriodically_Afegir(const std::string& nom, const std::string& descripcio,
                                           int def_repeat_each_hour, int def_repeat_each_minute,
                                           bool enable_option, const std::string& enable_name,
                                           bool def_check, int def_start_time_hour,
                                           int def_start_time_minute) {
    BuildRow(descripcio, 76, [&](TRegistry& reg, TListBoxItem* row) {
        AddTimeEdit(reg, row, nom + "-timer-periodically-start-time", "Start Time (hh:mm)", 16, 22,
                    105, EncodeTime(def_start_time_hour, def_start_time_minute), QTime(0, 0));
        // The minimum of 00:01 rules out a zero interval: an edit to 00:00 is raised to one minute
        // by TimeEditChange. The start time above has minimum 00:00, so midnight stays a valid
        // choice there.
        AddTimeEdit(reg, row, nom + "-timer-periodically-repetitions", "Repeat each", 128, 22, 105,
                    EncodeTime(def_repeat_each_hour, def_repeat_each_minute), QTime(0, 1));
        if (enable_option) AddCheckBox(reg, row, enable_name, "Enable", def_check, 250, 40, 105);
        // Written on every build, unlike the times, whose stored values win over the defaults; the
        // stored description therefore follows what the caller passes.
        reg.WriteString(nom + "-timer-periodically-descripcio", descripcio);
    });
}

void TFAppConfig::TimerRepeatedly_Afegir(const std::string& nom, const std::string& descripcio,
                                         int def_repeat_freq_hour, int def_repeat_freq_minute) {
    BuildRow(descripcio, 76, [&](TRegistry& reg, TListBoxItem* row) {
        AddTimeEdit(reg, row, nom + "-timer-repeatedly-frequency", "Frequency (hh:mm)", 16, 22, 105,
                    EncodeTime(def_repeat_freq_hour, def_repeat_freq_minute), QTime(0, 1));
        reg.WriteString(nom + "-timer-repeatedly-descripcio", descripcio);
    });
}

// Builds the editor in a fixed order: tags first, then the stored value, then the handler, and
// last the default if nothing usable was stored. TimeEditChange knows the editor only through its
// tags, so both must be set before it can run.
QTimeEdit* TFAppConfig::AddTimeEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                                    const std::string& label, int x, int y, int width,
                                    QTime _default, QTime minimum) {
    AddFieldLabel(parent, QString::fromStdString(label), x, y, width);
    auto* edit = new QTimeEdit(parent);
    edit->setGeometry(x, y + 18, width, 22);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    SetTagString(edit, QString::fromStdString(name));
    SetTag(edit, MinutesOfDay(minimum));

    bool read = false;
    try {
        // A read that throws and a number outside the day, such as 1500, end the same way: read
        // stays false and the default is shown and stored instead.
        const std::int32_t m = Reg.ReadInteger(name);
        if (m >= 0 && m < kMinutesPerDay) {
            edit->setTime(TimeOfMinutes(m));  // nothing attached yet: loading writes nothing
            read = true;
        }
    } catch (const std::exception&) {
    }
    connect(edit, &QTimeEdit::timeChanged, this, Guarded([this, edit](auto&&...) { TimeEditChange(edit); }));
    if (!read) {
        // Written even when the default equals the editor's initial 00:00, where setting it
        // would fire no change.
        {
            // Holds back the signal of setTime so that the direct call below does the storing,
            // whether or not the default differs from 00:00.
            const QSignalBlocker block(edit);
            edit->setTime(_default);
        }
        TimeEditChange(edit);
    }
    return edit;
}

// Stores the editor's time under the name in its text tag, after raising it to the minimum in its
// numeric tag. It serves both as the change handler and as the direct call that stores a default.
void TFAppConfig::TimeEditChange(QObject* Sender) {
    auto* edit = qobject_cast<QTimeEdit*>(Sender);
    if (!edit) return;
    try {
        TAPIRegistry reg(registry_folder, true);
        const int minimum = Tag(edit);
        // With minimum 1, an edit to 00:00 gives 0 < 1, so the editor is set to 00:01. The nested
        // call finds 1 and doesn't correct again, so the recursion ends there.
        if (MinutesOfDay(edit->time()) < minimum) {
            // Fires the change again, which stores the minimum too.
            edit->setTime(TimeOfMinutes(minimum));
        }
        // Reads the editor again instead of reusing the value compared above, so after a
        // correction this outer call also writes the minimum and not the rejected time.
        reg.WriteInteger(TagString(edit).toStdString(), MinutesOfDay(edit->time()));
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
