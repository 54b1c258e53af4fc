// The settings-row builders on a hosted frame: what each row shows and stores when built, and
// what every change stores.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "config_frame/PathPickers.h"
#include "widgets/TEditNumeric.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/TWrappingButton.h"
#include "config_frame/WindowGeometry.h"
#include "tests/config_frame/support/HostedFrame.h"
#include "tests/support/TempHive.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>

namespace {
// A value as a test wants it in the store before building: nothing, a text, or an integer
// (a value of the wrong kind for text and Boolean rows).
struct Stored {
    // None is the default kind, so an empty Stored means that no value is there, which is not the
    // same as a stored empty text.
    enum Kind { None, Text, Scrambled, Integer } kind = None;
    QString text;
    int integer = 0;
};
Stored Nothing() { return {}; }
Stored Text(const QString& t) { return {Stored::Text, t, 0}; }
// Holds the clear text; Put does the scrambling when it writes.
Stored ScrambledText(const QString& t) { return {Stored::Scrambled, t, 0}; }
Stored Integer(int v) { return {Stored::Integer, {}, v}; }

// Call it before the row is built: the builders read the store while building, and a value put
// there later would not be shown.
void Put(const std::string& name, const Stored& s) {
    switch (s.kind) {
        case Stored::None: break;
        case Stored::Text: TAPIRegistry::SetString(registry_folder, name, s.text.toStdString()); break;
        case Stored::Scrambled:
            TAPIRegistry::SetString(registry_folder, name,
                                    TCrypt::EncodePWDEx(s.text.toStdString(), TCrypt::ScramblerKey(), 0, 5));
            break;
        case Stored::Integer: TAPIRegistry::SetInteger(registry_folder, name, s.integer); break;
    }
}

// Tells a missing value from a stored empty text, a difference the text and combo rows depend on.
bool Exists(const std::string& name) {
    TAPIRegistry reg(registry_folder, true);
    return reg.ValueExists(name);
}
// Gives the text exactly as stored, so for a password row this is the scrambled form.
QString Read(const std::string& name) {
    return QString::fromStdString(TAPIRegistry::GetString(registry_folder, name));
}
// Decodes with the same key that Put encodes with, so a scrambled value can be compared as clear
// text.
QString ReadUnscrambled(const std::string& name) {
    return QString::fromStdString(
        TCrypt::DecodePWDEx(TAPIRegistry::GetString(registry_folder, name), TCrypt::ScramblerKey()));
}

// Types `text` key by key, as a keyboard would; characters beyond ASCII come as key events that
// carry only their text.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // keyClicks hands each character on as a Latin-1 char, so one like U+20AC would be lost on
        // the way.
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        // With an unknown key code the line edit has only the event's text to go by. sendEvent
        // delivers at once and takes no ownership, so the events can live on the stack and the
        // edit has handled them when the call returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Returns the row's control of type W, or null if there is none or more than one, so it also
// checks that the row holds exactly one. Only direct children count: something nested deeper, such
// as the show button inside a password edit, is not found. Subclasses of W match as well.
template <class W>
W* OnlyControl(TListBoxItem* row) {
    const QList<W*> found = row->findChildren<W*>(QString(), Qt::FindDirectChildrenOnly);
    return found.size() == 1 ? found.front() : nullptr;
}
}  // namespace

// addColumn and QFETCH need these types known to Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(std::optional<QString>)

class SettingsRowsTest : public QObject, HostedFrame {
    Q_OBJECT

    TListBoxItem* LastRow() { return frame_->lbiSettings.back(); }

private slots:
    void initTestCase() { BeginSuite(); }
    // Runs for every data row, not just once per test function. The tests reuse names such as "f"
    // and "n", and the Nothing() rows hold only if no value is left over from the row before.
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // "shown" is the clear text expected in the edit, and "written" says whether the value must
    // exist in the store once the row is built, before any key is typed.
    void textRowOnBuild_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("def");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("written");
        QTest::newRow("default written at once") << Nothing() << "abc" << false << "abc" << true;
        // The value must stay absent here; storing an empty text would fail the Exists check.
        QTest::newRow("empty default writes nothing") << Nothing() << "" << false << "" << false;
        QTest::newRow("stored value wins") << Text("x") << "abc" << false << "x" << true;
        // A text row treats a stored empty text like a missing value and overwrites it with the
        // default. A combo row with an empty item does not.
        QTest::newRow("stored empty text takes the default") << Text("") << "abc" << false << "abc" << true;
        QTest::newRow("password default stored scrambled") << Nothing() << "s3cret" << true << "s3cret" << true;
        QTest::newRow("stored password shown unscrambled") << ScrambledText("pw") << "dflt" << true << "pw" << true;
    }
    void textRowOnBuild() {
        QFETCH(Stored, stored);
        QFETCH(QString, def);
        QFETCH(bool, password);
        QFETCH(QString, shown);
        QFETCH(bool, written);
        Put("f", stored);
        frame_->API_Field("f", "Some field", def.toStdString(), password);

        QLineEdit* edit = OnlyControl<QLineEdit>(LastRow());
        QVERIFY(edit);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(Exists("f"), written);
        // With nothing stored there is no text left to compare.
        if (!written) return;
        if (password) {
            // Two checks on purpose: the raw value must differ from the clear text, and decoding
            // it must give the clear text back. No fixed scrambled text is expected.
            QVERIFY(Read("f") != shown);
            QCOMPARE(ReadUnscrambled("f"), shown);
        } else {
            QCOMPARE(Read("f"), shown);
        }
    }

    void typingStoresTheWholeText_data() {
        QTest::addColumn<bool>("password");
        QTest::newRow("plain") << false;
        QTest::newRow("password") << true;
    }
    void typingStoresTheWholeText() {
        QFETCH(bool, password);
        Put("f", password ? ScrambledText("abc") : Text("abc"));
        frame_->API_Field("f", "Field", "", password);
        QLineEdit* edit = OnlyControl<QLineEdit>(LastRow());
        // The cursor stands between "a" and "b", so Delete takes the "b" and "Z" lands between "a"
        // and "c". Editing in the middle shows that the whole text is stored, not just the
        // character typed last.
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key_Delete);  // "ac"
        // Checked right after the key, with no Enter or loss of focus in between: each change is
        // stored as it happens.
        QCOMPARE(password ? ReadUnscrambled("f") : Read("f"), QString("ac"));
        QTest::keyClicks(edit, "Z");
        QCOMPARE(password ? ReadUnscrambled("f") : Read("f"), QString("aZc"));
        if (password) QVERIFY(Read("f") != "aZc");
    }

    void showButtonTogglesMasking() {
        frame_->API_Field("pw", "Password", "x", true);
        QLineEdit* edit = OnlyControl<QLineEdit>(LastRow());
        // The button is a child of the edit, not of the row, so it is looked up there.
        auto* button = edit->findChild<QToolButton*>();
        QVERIFY(button);
        // QRect::right() is x + width - 1, so a button flush with the edit's end has its right at
        // width - 1.
        QCOMPARE(button->geometry().right(), edit->width() - 1);  // at the edit's right end
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    // The scrambled format can't hold such a character: the failure reaches the default error
    // report, and the stored password stays what it was.
    void passwordCharacterTheFormatCantHold() {
        Put("pw", ScrambledText("old"));
        frame_->API_Field("pw", "Password", "", true);
        QLineEdit* edit = OnlyControl<QLineEdit>(LastRow());
        Type(edit, QString::fromUtf8("\u20AC"));
        // One key makes one failed store and so exactly one report. Encoding has to fail before
        // anything is written, or the old password would be lost.
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(ReadUnscrambled("pw"), QString("old"));
    }

    // A maxLength of 0 means no limit: the first row types ten digits with it and keeps them all.
    void numericRowFiltersKeys_data() {
        QTest::addColumn<QString>("keys");  // '\b' stands for the backspace key
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits pass") << "0123456789" << 0 << "0123456789";
        QTest::newRow("letter dropped") << "12a3" << 0 << "123";
        QTest::newRow("sign dropped") << "-5+" << 0 << "5";
        QTest::newRow("decimal point dropped") << "1.5" << 0 << "15";
        QTest::newRow("space dropped") << "1 2" << 0 << "12";
        // U+0663 is an Arabic-Indic digit, which Unicode and QChar::isDigit count as a digit. The
        // filter must accept only 0 to 9.
        QTest::newRow("non-ASCII digit dropped") << QString::fromUtf8("1\u0663") << 0 << "1";
        QTest::newRow("backspace deletes") << "123\b" << 0 << "12";
        QTest::newRow("max length keeps the first") << "12345" << 3 << "123";
        // The edit is full at "123", backspace makes it "12", and there is room for the 4 again:
        // "124".
        QTest::newRow("max length then backspace") << "123\b4" << 3 << "124";
    }
    void numericRowFiltersKeys() {
        QFETCH(QString, keys);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        frame_->API_FieldNumeric("n", "Number", "", maxLength);
        auto* edit = OnlyControl<TEditNumeric>(LastRow());
        QVERIFY(edit);
        for (QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                Type(edit, QString(c));
        }
        QCOMPARE(edit->text(), expected);
        // The store must match the filtered text, so a dropped key leaves no trace there either.
        QCOMPARE(Read("n"), expected);
    }

    // A character arrives with modifiers too: AltGr (reported as Ctrl+Alt on Windows), Alt, Meta.
    // Only Ctrl and Ctrl+Shift combinations are shortcuts the edit never types, so paste works.
    void numericRowFiltersCharactersWithModifiers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // The modifiers travel as int and are cast back in the test, which spares registering the
        // flags as a column type.
        QTest::newRow("AltGr letter dropped") << "@" << int(Qt::ControlModifier | Qt::AltModifier) << "";
        QTest::newRow("Alt letter dropped") << "a" << int(Qt::AltModifier) << "";
        QTest::newRow("Meta letter dropped") << "a" << int(Qt::MetaModifier) << "";
        QTest::newRow("Shift letter dropped") << "A" << int(Qt::ShiftModifier) << "";
        QTest::newRow("keypad digit typed") << "7" << int(Qt::KeypadModifier) << "7";
        // Modifiers alone must not decide: the same Ctrl+Alt that comes with the dropped "@" lets
        // a digit through.
        QTest::newRow("AltGr digit typed") << "7" << int(Qt::ControlModifier | Qt::AltModifier) << "7";
    }
    void numericRowFiltersCharactersWithModifiers() {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        frame_->API_FieldNumeric("n", "Number", "", 0);
        auto* edit = OnlyControl<TEditNumeric>(LastRow());
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // Built by hand because the test has to pair any text with any modifiers, whatever key
        // would produce them on a real keyboard.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, mods, text);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, mods, text);
        QApplication::sendEvent(edit, &release);
        QCOMPARE(edit->text(), expected);
    }

    // Characters an input method composes (dead keys, IMEs) arrive as one commit, not as keys.
    void numericRowFiltersInputMethodCommits() {
        frame_->API_FieldNumeric("n", "Number", "", 0);
        auto* edit = OnlyControl<TEditNumeric>(LastRow());
        QInputMethodEvent commit;
        // The commit holds 1, an accented e, 2, a full-width 3 and a. It has to be filtered
        // character by character: dropping it whole would lose the 1 and the 2, and a test for
        // Unicode digits would let the full-width 3 in.
        commit.setCommitString(QString::fromUtf8("1\u00E92\uFF13a"));
        QApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), QString("12"));
        QCOMPARE(Read("n"), QString("12"));
    }

    void numericRowPasteIsNotFiltered() {
        frame_->API_FieldNumeric("n", "Number", "", 0);
        auto* edit = OnlyControl<TEditNumeric>(LastRow());
        QApplication::clipboard()->setText("12ab");
        // Ctrl+V has to get past the key filter. The pasted text is then kept and stored as it is,
        // so whoever reads a numeric value from the store can't count on it being digits only.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("12ab"));
        QCOMPARE(Read("n"), QString("12ab"));
    }

    void numericRowKeepsStoredAndDefault_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default written") << Nothing() << "9922" << "9922";
        QTest::newRow("stored kept") << Text("80") << "9922" << "80";
    }
    void numericRowKeepsStoredAndDefault() {
        QFETCH(Stored, stored);
        QFETCH(QString, def);
        QFETCH(QString, shown);
        Put("n", stored);
        // The limit of 5 leaves room for both texts, so neither is cut short.
        frame_->API_FieldNumeric("n", "Number", def.toStdString(), 5);
        QCOMPARE(OnlyControl<TEditNumeric>(LastRow())->text(), shown);
        QCOMPARE(Read("n"), shown);
    }

    void boolRow_data() {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("checked");
        QTest::newRow("missing takes default true") << Nothing() << true << true;
        QTest::newRow("missing takes default false") << Nothing() << false << false;
        // Booleans are kept as integers, so 0 and 1 written by Put count as proper stored values,
        // while the text in the last row does not.
        QTest::newRow("stored false wins") << Integer(0) << true << false;
        QTest::newRow("stored true wins") << Integer(1) << false << true;
        QTest::newRow("wrong kind replaced by default") << Text("yes") << true << true;
    }
    void boolRow() {
        QFETCH(Stored, stored);
        QFETCH(bool, def);
        QFETCH(bool, checked);
        Put("b", stored);
        frame_->API_FieldBool("b", "Flag", "Enabled", def);
        auto* box = OnlyControl<QCheckBox>(LastRow());
        QCOMPARE(box->text(), QString("Enabled"));
        QCOMPARE(box->isChecked(), checked);
        // Read before any click, so a missing value or one of the wrong kind must already have
        // been replaced by the default during the build.
        QCOMPARE(TAPIRegistry::GetBoolExcept(registry_folder, "b"), checked);
        box->click();
        QCOMPARE(TAPIRegistry::GetBoolExcept(registry_folder, "b"), !checked);
    }

    // "selected" is the index after the build, -1 for none. An empty "storedAfter" means that the
    // value must not exist, which differs from one holding an empty text.
    void comboRow_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<std::optional<QString>>("storedAfter");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("default selected and stored") << "a;b;c" << Nothing() << "b" << abc << 1 << std::optional<QString>("b");
        // A default that is not among the items is neither selected nor stored.
        QTest::newRow("default not an item") << "a;b;c" << Nothing() << "z" << abc << -1 << std::optional<QString>();
        QTest::newRow("no default, no selection") << "a;b;c" << Nothing() << "" << abc << -1 << std::optional<QString>();
        QTest::newRow("stored wins over default") << "a;b;c" << Text("c") << "b" << abc << 2 << std::optional<QString>("c");
        // The stored "q" is not just ignored: building the row overwrites it with the default "a".
        QTest::newRow("stored not an item, default applies") << "a;b;c" << Text("q") << "a" << abc << 0 << std::optional<QString>("a");
        QTest::newRow("single item") << "only" << Nothing() << "only" << QStringList{"only"} << 0 << std::optional<QString>("only");
        // Empty pieces between semicolons are kept as items. An empty default still means no
        // default, so it doesn't select the empty item at index 1.
        QTest::newRow("empty middle piece") << "a;;b" << Nothing() << "" << QStringList{"a", "", "b"} << -1 << std::optional<QString>();
        QTest::newRow("trailing semicolon") << "a;" << Nothing() << "a" << QStringList{"a", ""} << 0 << std::optional<QString>("a");
        // Unlike an empty default, a stored empty text is a real choice: it selects the empty item
        // and wins over the default "a".
        QTest::newRow("stored empty text picks the empty item") << "a;;b" << Text("") << "a" << QStringList{"a", "", "b"} << 1 << std::optional<QString>("");
        // Both index 0 and index 2 match "a", and the later one is selected.
        QTest::newRow("repeated items: last equal stays") << "a;b;a" << Text("a") << "" << QStringList{"a", "b", "a"} << 2 << std::optional<QString>("a");
    }
    void comboRow() {
        QFETCH(QString, items);
        QFETCH(Stored, stored);
        QFETCH(QString, def);
        QFETCH(QStringList, listed);
        QFETCH(int, selected);
        QFETCH(std::optional<QString>, storedAfter);
        Put("c", stored);
        frame_->API_FieldCombobox("c", "Choice", def.toStdString(), items.toStdString());
        auto* combo = OnlyControl<QComboBox>(LastRow());
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        QCOMPARE(shown, listed);
        QCOMPARE(combo->currentIndex(), selected);
        QCOMPARE(Exists("c"), storedAfter.has_value());
        // Dereferencing is valid only when a value is expected, hence the condition.
        if (storedAfter) QCOMPARE(Read("c"), *storedAfter);

        combo->setCurrentIndex(combo->count() - 1);  // as a user's pick
        // Setting the index a combo already has emits no change signal, so rows that start on the
        // last item have nothing new to check here.
        if (selected != combo->count() - 1) QCOMPARE(Read("c"), listed.back());
    }

    void pathRowDefault_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("def");         // relative to a temporary folder
        QTest::addColumn<QString>("createdDir");  // relative; empty: nothing may be created
        QTest::newRow("folder default created") << int(OD_Directory) << "logs" << "logs";
        QTest::newRow("file default creates its folder") << int(OD_File) << "data/app.db" << "data";
    }
    void pathRowDefault() {
        QFETCH(int, kind);
        QFETCH(QString, def);
        QFETCH(QString, createdDir);
        TempDir tmp;
        const QString base = QString::fromStdString(tmp.Path().string());
        // The row shows and stores the path exactly as given, so the expected text needs the
        // platform's separators from the start.
        const QString full = QDir::toNativeSeparators(base + "/" + def);
        frame_->API_OpenDialogField("p", "Path", full.toStdString(),
                                    static_cast<TOpenDialog_File_or_Directory>(kind));
        auto* button = OnlyControl<TWrappingButton>(LastRow());
        QCOMPARE(button->Caption(), full);
        QCOMPARE(Read("p"), full);
        QVERIFY(QFileInfo(base + "/" + createdDir).isDir());
        // For a file only the folder above it is made: "data" exists afterwards, "data/app.db"
        // does not.
        if (kind == OD_File) QVERIFY(!QFileInfo::exists(full));
    }

    // Neither path exists beforehand. A stored path wins over the default and is shown as it is,
    // and no folder is created for either; only a default that gets used creates one.
    void pathRowStoredValueCreatesNothing() {
        TempDir tmp;
        const QString stored = QString::fromStdString((tmp.Path() / "kept").string());
        const QString def = QString::fromStdString((tmp.Path() / "unused").string());
        Put("p", Text(stored));
        frame_->API_OpenDialogField("p", "Path", def.toStdString(), OD_Directory);
        QCOMPARE(OnlyControl<TWrappingButton>(LastRow())->Caption(), stored);
        QVERIFY(!QFileInfo::exists(def));
        QVERIFY(!QFileInfo::exists(stored));
    }

    void fileDialogStartsWhereTheTextSays_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        const QString sep = QDir::separator();
        // The split is at the last separator: the folder part loses it, and the rest is the file
        // name. Without a separator the folder is empty and the whole text is the name.
        QTest::newRow("folder and file") << "base" + sep + "sub" + sep + "f.txt" << "base" + sep + "sub" << "f.txt";
        QTest::newRow("no separator") << "f.txt" << "" << "f.txt";
    }
    void fileDialogStartsWhereTheTextSays() {
        QFETCH(QString, caption);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        Put("p", Text(caption));
        frame_->API_OpenDialogField("p", "File", "", OD_File);
        auto* button = OnlyControl<TWrappingButton>(LastRow());

        QString askedFolder, askedFile;
        // The picker captures this by reference, so one picker serves both clicks: no value acts
        // as a cancelled dialog, and the text set later acts as a choice.
        std::optional<QString> answer;  // cancelled first
        // Has to stay in scope across both clicks, since it answers in place of a real dialog,
        // which would wait for a user.
        const ScopedFilePicker picker([&](QWidget*, const QString& f, const QString& n) {
            askedFolder = f;
            askedFile = n;
            return answer;
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(askedFolder, folder);
        QCOMPARE(askedFile, fileName);
        // Cancelling must leave both the caption and the stored value as they were.
        QCOMPARE(button->Caption(), caption);
        QCOMPARE(Read("p"), caption);

        answer = QString("chosen.bin");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->Caption(), QString("chosen.bin"));
        // The answer is stored as the picker gave it; the folder from before is not put in front.
        QCOMPARE(Read("p"), QString("chosen.bin"));
    }

    // A folder row hands its whole text to the picker as the starting folder, where a file row
    // splits it first.
    void folderPickerStartsAtTheText() {
        Put("d", Text("start"));
        frame_->API_OpenDialogField("d", "Folder", "", OD_Directory);
        auto* button = OnlyControl<TWrappingButton>(LastRow());
        QString title, start;
        const ScopedFolderPicker picker([&](QWidget*, const QString& t, const QString& s) {
            title = t;
            start = s;
            return std::optional<QString>("picked");
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(title, QString("Select Directory"));
        QCOMPARE(start, QString("start"));
        QCOMPARE(Read("d"), QString("picked"));
    }

    void panelRowIsListedButNotPlaced() {
        const int before = frame_->LB_components->Count();
        // The height comes in as a float and ends up a whole number: 80.4 gives 80.
        TListBoxItem* row = frame_->API_Panel("my panel", 80.4f);
        // The row joins the frame's list of settings rows, but the list box count stays the same:
        // placing it is left to the caller.
        QCOMPARE(frame_->lbiSettings.back(), row);
        QCOMPARE(frame_->LB_components->Count(), before);
        QVERIFY(row->isHidden());
        QCOMPARE(row->ItemHeight(), 80);
        auto* header = row->findChild<QLabel*>("header");
        // The header shows the given title in capitals.
        QCOMPARE(header->text(), QString("MY PANEL"));
    }

    // A screen reader reads each row's field by its label: the field's own label where it has
    // one, else the row's; a control with a caption of its own keeps reading that.
    void rowFieldsAreNamedByTheirLabels() {
        frame_->API_Field("f", "Server address", "", false);
        frame_->API_Field("pw", "Service password", "", true);
        frame_->API_FieldNumeric("n", "Port number", "", 5);
        frame_->API_FieldCombobox("c", "Log level", "", "low;high");
        frame_->API_FieldBool("b", "Start with the system", "Enabled", false);
        frame_->API_BasicAuthenticator("ba", "Web service", "", 0, "", "ba-url", "URL", "ba-user", "User name",
                                       "ba-pass", "Password");
        auto name = [](QWidget* w) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            return a ? a->text(QAccessible::Name) : QString();
        };
        const auto& rows = frame_->lbiSettings;
        QCOMPARE(name(rows[rows.size() - 6]->findChild<QLineEdit*>()), QString("Server address"));
        auto* password = rows[rows.size() - 5]->findChild<QLineEdit*>();
        QCOMPARE(name(password), QString("Service password"));
        QCOMPARE(name(password->findChild<QToolButton*>()), QString("Show password"));
        QCOMPARE(name(rows[rows.size() - 4]->findChild<TEditNumeric*>()), QString("Port number"));
        // Qt reads a combo box's item as its name on Linux; its given name is what it labels.
        QCOMPARE(rows[rows.size() - 3]->findChild<QComboBox*>()->accessibleName(), QString("Log level"));
        QCOMPARE(name(rows[rows.size() - 2]->findChild<QCheckBox*>()), QString("Enabled"));
        QStringList fields;
        for (auto* edit : rows.back()->findChildren<QLineEdit*>()) fields << name(edit);
        QCOMPARE(fields, (QStringList{"URL", "User name", "Password"}));
    }

    void builtRowsAreHiddenUntilShown() {
        frame_->API_Field("f", "Field", "", false);
        TListBoxItem* row = LastRow();
        // Unlike a panel, a field row is put in the list box straight away, at the end, but
        // hidden.
        QCOMPARE(frame_->LB_components->ItemByIndex(frame_->LB_components->Count() - 1), row);
        QVERIFY(row->isHidden());
        frame_->VisualitzarSettings(false, true);
        // isHidden() looks at the row's own flag, so the check holds whether or not the parents
        // are on screen.
        QVERIFY(!row->isHidden());
    }
};

// Creates the QApplication that the widgets and the clipboard need. The .moc include below it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(SettingsRowsTest)
#include "SettingsRows_test.moc"
