// The user-group picker of the API URL list: a check-box tree of the BioStar 2 server's user
// groups, read through the frame's client, with one stored Boolean per group (prefix + "-" + id;
// a group never changed counts as checked). The server is asked on the UI thread, so the call is
// bounded only by the client's own time limits.

#include "config_frame/TFAppConfig.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bs2_api/TDM_BS2API.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <map>

namespace {
// An item's tags: the group id (numeric tag) and its value name (text tag).
constexpr int kItemTag = Qt::UserRole;
constexpr int kItemTagString = Qt::UserRole + 1;

// Detaches the tree's check-change handler for a refill and attaches it again however the refill
// ends: a tree left without it would silently store no later check change.
class CheckChangeDetached {
public:
    CheckChangeDetached(TFAppConfig* frame, QTreeWidget* tree) : frame_(frame), tree_(tree) {
        QObject::disconnect(tree_, &QTreeWidget::itemChanged, frame_, nullptr);
    }
    ~CheckChangeDetached() {
        QObject::connect(tree_, &QTreeWidget::itemChanged, frame_,
                         Guarded([frame = frame_](QTreeWidgetItem* item, int) {
                             frame->UserGroupCheckChange(item);
                         }));
    }
    CheckChangeDetached(const CheckChangeDetached&) = delete;
    CheckChangeDetached& operator=(const CheckChangeDetached&) = delete;

private:
    TFAppConfig* frame_;
    QTreeWidget* tree_;
};
}  // namespace

QTreeWidget* TFAppConfig::AddUserGroupPicker(TRegistry&, QWidget* parent, const std::string& prefix,
                                             int x, int y, int width, int height, int font_size) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName("usergroups");
    tree->setGeometry(x, y, width, height);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::MultiSelection);
    SetTagString(tree, QString::fromStdString(prefix));
    SetTagFloat(tree, font_size);

    auto* refresh = new QToolButton(parent);
    refresh->setObjectName("refreshtoolbutton");
    refresh->setGeometry(x + width + 2, y, 30, 30);
    refresh->setIcon(refresh->style()->standardIcon(QStyle::SP_BrowserReload));
    refresh->setToolTip(tr("Read the user groups from the BioStar 2 server again"));
    SetTagObject(refresh, tree);
    connect(refresh, &QToolButton::clicked, this,
            Guarded([this, refresh](auto&&...) { RefreshUserGroups(refresh); }));

    RefreshUserGroups(refresh);
    return tree;
}

void TFAppConfig::RefreshUserGroups(QObject* Sender) {
    auto* tree = qobject_cast<QTreeWidget*>(TagObject(Sender));
    if (!tree) return;
    const CheckChangeDetached detached(this, tree);
    tree->clear();
    tree->setToolTip(QString());

    T2UserGroups groups;
    try {
        if (!gAPI) throw Exception("The BioStar 2 client is not set up");
        TResponse response;
        gAPI->BS2_getUserGroups(response, groups);
    } catch (const std::exception& e) {
        // The server can't be reached or refused the call: no groups; the refresh button retries.
        groups.userGroup.clear();
        tree->setToolTip(QString::fromStdString(e.what()));
    }

    const std::string prefix = TagString(tree).toStdString();
    const int font_size = static_cast<int>(TagFloat(tree));
    std::map<std::int32_t, QTreeWidgetItem*> registered;
    try {
        TAPIRegistry reg(registry_folder, true);
        for (const auto& group : groups.userGroup) {
            const std::int32_t id = StrToInt(group->Id());  // a non-integer id fails the refresh
            const std::string name = prefix + "-" + std::to_string(id);
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(group->Name())));
            item->setData(0, kItemTag, id);
            item->setData(0, kItemTagString, QString::fromStdString(name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            if (font_size != 0) {
                QFont f = item->font(0);
                f.setPixelSize(font_size);
                item->setFont(0, f);
            }
            if (group->ParentId() != group->Id()) {
                std::int32_t parent_id = 0;
                const auto parent = TryStrToInt(group->ParentId(), parent_id)
                                        ? registered.find(parent_id)
                                        : registered.end();
                if (parent == registered.end()) {
                    delete item;  // its parent is not in the tree (yet): not shown
                    continue;
                }
                parent->second->addChild(item);
            } else {
                tree->addTopLevelItem(item);
            }
            registered[id] = item;
            item->setExpanded(true);
            bool checked = true;
            try {
                checked = reg.ReadBool(name);
            } catch (const std::exception&) {
            }
            item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

void TFAppConfig::UserGroupCheckChange(QTreeWidgetItem* Sender) {
    if (!Sender) return;
    try {
        TAPIRegistry reg(registry_folder, true);
        reg.WriteBool(Sender->data(0, kItemTagString).toString().toStdString(),
                      Sender->checkState(0) == Qt::Checked);
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}
