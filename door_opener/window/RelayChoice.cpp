#include "door_opener/window/RelayChoice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {
class TRelayChoiceAccessible : public QAccessibleWidget {
public:
    explicit TRelayChoiceAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return widget()->accessibleName();
        if (t == QAccessible::Value) return Choice()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList(showMenuAction()) << QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            Choice()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* Choice() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* RelayChoiceAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TRelayChoice::staticMetaObject.className()) && object && object->isWidgetType())
        return new TRelayChoiceAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
}  // namespace

TRelayChoice::TRelayChoice(QWidget* parent) : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(RelayChoiceAccessible);
        return true;
    }();
    (void)installed;
}
