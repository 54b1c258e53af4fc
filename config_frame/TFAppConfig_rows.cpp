// The settings-row builders and their change handlers. Each control carries its value name in
// its text tag; a password edit carries 1 in its numeric tag and is stored scrambled.
//
// A default applied while building is written by calling the control's change handler directly
// with the control's signals blocked, so a failure reaches the builder (which raises it again)
// instead of the default error report that guards the connected handlers.

#include "config_frame/TFAppConfig.h"
#include "config_frame/FrameText.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ControlTags.h"
#include "widgets/LabelFit.h"
#include "widgets/MessageSeam.h"
#include "config_frame/PathPickers.h"
#include "widgets/TEditNumeric.h"
#include "widgets/TListBox.h"
#include "config_frame/TWrappingButton.h"
#include "platform/base/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
using frame_text::Q;
using frame_text::S;

// Draws the icon in code, so no image file is needed. The two curves meet at the corners and reach
// only halfway to their control points: the upper one peaks at y = 4.75 and the lower one at
// 11.25. The pupil, with radius 2.4 around y = 8, spans 5.6 to 10.4 and so fits between them.
QIcon EyeIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.4));
    QPainterPath lid;
    lid.moveTo(1.5, 8);
    lid.quadTo(8, 1.5, 14.5, 8);
    lid.quadTo(8, 14.5, 1.5, 8);
    p.drawPath(lid);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
    return QIcon(pm);
}

// Turns any standard exception into an Exception with the same message, so the handlers raise one
// type whatever the settings or scrambling code throws. Other thrown types pass through unchanged.
template <class Fn>
void RaisedAsPlainError(Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
}  // namespace

QToolButton* TFAppConfig::AttachPasswordShowButton(QLineEdit* edit, int width, int rightMargin) {
    auto* button = new QToolButton(edit);
    button->setObjectName("passwordeditbutton");
    button->setIcon(EyeIcon());
    button->setCursor(Qt::ArrowCursor);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tr("Show or hide the password"));
    button->setAccessibleName(tr("Show password"));
    button->setGeometry(edit->width() - rightMargin - width, 0, width, edit->height());
    // Keep the typed text clear of the button.
    QMargins m = edit->textMargins();
    m.setRight(width + rightMargin);
    edit->setTextMargins(m);
    connect(button, &QToolButton::clicked, this,
            Guarded([this, button](auto&&...) { Btn_password_showClick(button); }));
    return button;
}

// Switches only the display; the text doesn't change, so nothing is stored. A sender that is null
// or whose parent is no line edit is ignored.
void TFAppConfig::Btn_password_showClick(QObject* Sender) {
    auto* edit = Sender ? qobject_cast<QLineEdit*>(Sender->parent()) : nullptr;
    if (!edit) return;
    edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                              : QLineEdit::Password);
}

// Makes the row with its header and bottom line and records it in lbiSettings, but doesn't add it
// to the list. BuildRow does that once the row is filled.
TListBoxItem* TFAppConfig::NewSettingsRow(TListBox* lb, const std::string& descripcio, int height) {
    auto* row = new TListBoxItem(lb->Content());
    row->SetItemHeight(height);

    auto* line = new QFrame(row);
    line->setStyleSheet("background-color: rgba(0, 0, 139, 102);");  // 0xFF00008B, opacity 0.4
    row->DockChild(line, TListBoxItem::Dock::Bottom, 1);

    auto* header = new QLabel(Q(descripcio).toUpper(), row);
    header->setObjectName("header");
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    QPalette pal = header->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    header->setPalette(pal);
    row->DockChild(header, TListBoxItem::Dock::Top, 25, QMargins(16, 0, 0, 0));

    // Rows start hidden; the handler of the login test shows the list's rows when the login
    // passes.
    row->hide();
    lbiSettings.push_back(row);
    return row;
}

TListBoxItem* TFAppConfig::BuildRow(
    const std::string& descripcio, int height,
    const std::function<void(TRegistry& Reg, TListBoxItem* row)>& fill) {
    TListBoxItem* row = nullptr;
    try {
        TAPIRegistry reg(registry_folder, true);
        row = NewSettingsRow(LB_components, descripcio, height);
        fill(reg, row);
        NameControlsByLabels(row, Q(descripcio));
        LB_components->AddItem(row);
        return row;
    } catch (const std::exception& e) {
        if (row) {
            lbiSettings.erase(std::remove(lbiSettings.begin(), lbiSettings.end(), row),
                              lbiSettings.end());
            delete row;
        }
        throw Exception(e.what());
    }
}

// ---- Public builders

TListBoxItem* TFAppConfig::API_Panel(const std::string& descripcio, float h) {
    // Rounds to the nearest pixel, where the cast alone would cut off: 54.6 becomes 55, not 54.
    return NewSettingsRow(LB_components, descripcio, static_cast<int>(std::lround(h)));
}

void TFAppConfig::API_Field(const std::string& nom, const std::string& descripcio,
                            const std::string& _default, bool password) {
    BuildRow(descripcio, 55, [&](TRegistry& reg, TListBoxItem* row) {
        AddLabelledEdit(reg, row, nom, "", _default, 16, 22, 289, password, 0);
    });
}

void TFAppConfig::API_FieldNumeric(const std::string& nom, const std::string& descripcio,
                                   const std::string& _default, int max_length) {
    // The empty label leaves the edit at y = 22, so it ends at 44 and fits the row height of 55.
    BuildRow(descripcio, 55, [&](TRegistry& reg, TListBoxItem* row) {
        AddNumericEdit(reg, row, nom, "", _default, 16, 22, 289, false, max_length);
    });
}

void TFAppConfig::API_FieldBool(const std::string& nom, const std::string& descripcio,
                                const std::string& text_checkbox, bool _default) {
    BuildRow(descripcio, 55, [&](TRegistry& reg, TListBoxItem* row) {
        AddCheckBox(reg, row, nom, text_checkbox, _default, 16, 22, 289);
    });
}

void TFAppConfig::API_OpenDialogField(const std::string& nom, const std::string& descripcio,
                                      const std::string& _default,
                                      TOpenDialog_File_or_Directory open_dialog) {
    // The path button is 38 high and ends at 60, hence the taller row. The registry argument goes
    // unused because AddPathButton reads and writes through the static TAPIRegistry calls.
    BuildRow(descripcio, 72, [&](TRegistry&, TListBoxItem* row) {
        AddPathButton(row, nom, _default, 16, 22, 289, open_dialog);
    });
}

void TFAppConfig::API_FieldCombobox(const std::string& nom, const std::string& descripcio,
                                    const std::string& _default,
                                    const std::string& tipus_seleccionable) {
    BuildRow(descripcio, 54, [&](TRegistry& reg, TListBoxItem* row) {
        // The order differs between the two routines: here the default comes before the items,
        // while AddComboBox takes the items first and the default last. All of them are strings,
        // so the compiler wouldn't notice a swap.
        AddComboBox(reg, row, nom, "", tipus_seleccionable, 16, 22, 150, _default);
    });
}

// ---- Private routines

QLineEdit* TFAppConfig::AddLabelledEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                                        const std::string& label, const std::string& _default,
                                        int x, int y, int width, bool password, int font_size) {
    // From here on y is the top of the edit, as returned by the label routine, no longer the value
    // the caller passed.
    y = AddSizedFieldLabel(parent, Q(label), x, y, width, font_size);
    auto* edit = new QLineEdit(parent);
    ApplyFontSize(edit, font_size);
    edit->setGeometry(x, y, width, 22 + FontGrowth(font_size));
    BindEditToValue(Reg, edit, name, password, _default);
    // Comes after setGeometry because the button's position is derived from the edit's width.
    if (password) AttachPasswordShowButton(edit, 22, 0);
    return edit;
}

// A label moves the edit down by 18 pixels; without one it sits at y itself. Unlike
// AddLabelledEdit, this adds no show button for a password.
TEditNumeric* TFAppConfig::AddNumericEdit(TRegistry& Reg, QWidget* parent, const std::string& name,
                                          const std::string& label, const std::string& _default,
                                          int x, int y, int width, bool password, int max_length) {
    if (!label.empty()) {
        AddFieldLabel(parent, Q(label), x, y, width);
        y += 18;
    }
    auto* edit = new TEditNumeric(parent);
    edit->setGeometry(x, y, width, 22);
    edit->SetMaxLength(max_length);
    BindEditToValue(Reg, edit, name, password, _default);
    return edit;
}

// Ties an edit to its value in a fixed order: tags, stored text, signal, default.
// EditChangeTracking reads both tags, so they must be set before it can run, and the stored text
// goes in before the connect so that loading doesn't write.
void TFAppConfig::BindEditToValue(TRegistry& Reg, QLineEdit* edit, const std::string& name, bool password,
                                  const std::string& _default) {
    if (password) edit->setEchoMode(QLineEdit::Password);
    SetTag(edit, password ? 1 : 0);
    SetTagString(edit, Q(name));
    const std::string stored = Reg.ReadString(name);
    edit->setText(Q(password ? TCrypt::DecodePWDEx(stored, TCrypt::ScramblerKey()) : stored));
    connect(edit, &QLineEdit::textChanged, this, Guarded([this, edit](auto&&...) { EditChangeTracking(edit); }));
    // An empty stored text counts the same as a missing one. A field the user has cleared
    // therefore gets its default back the next time the row is built, unless the default is empty
    // too.
    if (edit->text().isEmpty() && !_default.empty()) {
        {
            // Without the block the connected handler would run as well and the default would be
            // written twice.
            const QSignalBlocker block(edit);
            edit->setText(Q(_default));
        }
        EditChangeTracking(edit);
    }
}

// Runs on every change of the text, so each keystroke stores the whole value and there is nothing
// left to save when the window closes.
void TFAppConfig::EditChangeTracking(QObject* Sender) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit) return;
    RaisedAsPlainError([&] {
        std::string text = S(edit->text());
        // Scrambled before the settings are opened, so a password that can't be encoded leaves the
        // stored value as it was.
        if (Tag(edit) == 1) text = TCrypt::EncodePWDEx(text, TCrypt::ScramblerKey(), 0, 5);
        TAPIRegistry reg(registry_folder, true);
        reg.WriteString(S(TagString(edit)), text);
    });
}

// Tells a missing value from a stored false, which the edits can't do with empty text: a stored
// false stays false even when _default is true.
QCheckBox* TFAppConfig::AddCheckBox(TRegistry& Reg, QWidget* parent, const std::string& name,
                                    const std::string& caption, bool _default, int x, int y,
                                    int width) {
    auto* box = new QCheckBox(Q(caption), parent);
    box->setGeometry(x, y, width, 22);
    SetTagString(box, Q(name));
    bool checked = _default;
    bool stored = true;
    try {
        // If the read throws, checked keeps the default assigned above, and the catch block only
        // notes that the value still has to be written.
        checked = Reg.ReadBool(name);
    } catch (const std::exception&) {
        stored = false;
    }
    box->setChecked(checked);
    if (!stored) Reg.WriteBool(name, _default);
    // Attached only now, so loading writes nothing more.
    connect(box, &QCheckBox::toggled, this, Guarded([this, box](auto&&...) { CheckBoxChange(box); }));
    return box;
}

void TFAppConfig::CheckBoxChange(QObject* Sender) {
    auto* box = qobject_cast<QCheckBox*>(Sender);
    if (!box) return;
    RaisedAsPlainError([&] {
        TAPIRegistry reg(registry_folder, true);
        reg.WriteBool(S(TagString(box)), box->isChecked());
    });
}

// The caption is the value itself: it shows the stored path, and the click handlers start their
// picker from it. The row builder is still on the stack during the default's write, so a failure
// there reaches BuildRow.
TWrappingButton* TFAppConfig::AddPathButton(QWidget* parent, const std::string& name,
                                            const std::string& _default, int x, int y, int width,
                                            TOpenDialog_File_or_Directory kind) {
    auto* button = new TWrappingButton(parent);
    button->setGeometry(x, y, width, 38);
    SetTagString(button, Q(name));
    // Any kind other than OD_File gets the folder picker.
    if (kind == OD_File)
        connect(button, &QPushButton::clicked, this,
                Guarded([this, button](auto&&...) { PathButtonFileClick(button); }));
    else
        connect(button, &QPushButton::clicked, this,
                Guarded([this, button](auto&&...) { PathButtonDirectoryClick(button); }));

    button->SetCaption(Q(TAPIRegistry::GetString(registry_folder, name)));
    if (button->Caption().isEmpty()) {
        button->SetCaption(Q(_default));
        if (!_default.empty()) {
            // One level only; a file's default needs its folder, not a folder named like the
            // file. A failure to create it is not an error: the picker then starts elsewhere.
            const QFileInfo target(Q(_default));
            // For a file default such as "data/log.txt" the folder is "data"; for a directory
            // default it is the whole path.
            const QString folder = kind == OD_File ? target.path() : target.filePath();
            if (!QFileInfo(folder).isDir()) QDir().mkdir(folder);
        }
        // Written even when the default is empty, so the value exists after the first build in
        // either case.
        TAPIRegistry::SetString(registry_folder, name, _default);
    }
    return button;
}

void TFAppConfig::PathButtonFileClick(QObject* Sender) {
    auto* button = qobject_cast<TWrappingButton*>(Sender);
    if (!button) return;
    RaisedAsPlainError([&] {
        // The current path is split so that the picker can open in its folder with the file name
        // already filled in.
        const auto [folder, fileName] = SplitAtLastSeparator(button->Caption());
        const std::optional<QString> chosen = PickFile(window(), folder, fileName);
        // A cancelled picker leaves both the caption and the stored path as they were.
        if (!chosen) return;
        button->SetCaption(*chosen);
        TAPIRegistry::SetString(registry_folder, S(TagString(button)), S(*chosen));
    });
}

void TFAppConfig::PathButtonDirectoryClick(QObject* Sender) {
    auto* button = qobject_cast<TWrappingButton*>(Sender);
    if (!button) return;
    RaisedAsPlainError([&] {
        const std::optional<QString> chosen =
            PickFolder(window(), QStringLiteral("Select Directory"), button->Caption());
        if (!chosen) return;
        button->SetCaption(*chosen);
        TAPIRegistry::SetString(registry_folder, S(TagString(button)), S(*chosen));
    });
}

// The items come as one string separated by semicolons. Empty pieces are kept, so "A;;B" gives
// three items, the middle one blank and selectable, and an empty string gives a single blank item.
QComboBox* TFAppConfig::AddComboBox(TRegistry& Reg, QWidget* parent, const std::string& name,
                                    const std::string& label, const std::string& items, int x,
                                    int y, int width, const std::string& _default) {
    if (!label.empty()) {
        AddFieldLabel(parent, Q(label), x, y, width);
        y += 18;
    }
    auto* combo = new QComboBox(parent);
    combo->setGeometry(x, y, width, 22);
    SetTagString(combo, Q(name));
    // A missing value matches no item, not even an empty one.
    const std::optional<QString> stored =
        Reg.ValueExists(name) ? std::optional<QString>(Q(Reg.ReadString(name))) : std::nullopt;
    {
        // Qt selects the first item added to an empty combo by itself: fill blocked, then put
        // the selection where the stored value says (none when it matches no item).
        const QSignalBlocker block(combo);
        int selected = -1;
        for (const QString& piece : Q(items).split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
            combo->addItem(piece);
            // With "A;B;C" and a stored "B" the index becomes 1. If the same text occurs twice,
            // the later one is selected.
            if (stored && piece == *stored) selected = combo->count() - 1;
        }
        combo->setCurrentIndex(selected);
    }
    // Connected after the fill, so restoring the stored selection doesn't write it back.
    connect(combo, &QComboBox::currentIndexChanged, this,
            Guarded([this, combo](auto&&...) { ComboBoxChange(combo); }));
    // Reached both when nothing is stored and when the stored value matches no item. In the second
    // case a default found in the list replaces the stored value; if the default isn't in the list
    // either, nothing is selected or written.
    if (combo->currentIndex() < 0 && !_default.empty()) {
        const QString wanted = Q(_default);
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i) == wanted) {
                {
                    const QSignalBlocker block(combo);
                    combo->setCurrentIndex(i);
                }
                // Called directly because the blocked signal didn't run it; this is what stores
                // the default.
                ComboBoxChange(combo);
                break;
            }
        }
    }
    return combo;
}

void TFAppConfig::ComboBoxChange(QObject* Sender) {
    auto* combo = qobject_cast<QComboBox*>(Sender);
    // An index below 0 means no selection. Returning here keeps the stored value from being
    // overwritten with an empty text.
    if (!combo || combo->currentIndex() < 0) return;
    RaisedAsPlainError([&] {
        TAPIRegistry reg(registry_folder, true);
        reg.WriteString(S(TagString(combo)), S(combo->currentText()));
    });
}
