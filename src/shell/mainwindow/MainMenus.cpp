/*
 * Turns the menu tables into Qt menus. BuildMenuBar and BuildPopupMenu pass each row to AddItems,
 * which makes one QAction per row, names it, sets its check state and shortcut, connects its
 * handler and stores the action where the row asks. MenuAction later finds any of these by the
 * object name from the table.
 */
#include "shell/mainwindow/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtGlobal>

#include "shell/QtText.h"
#include "shell/desktop/HelpBrowser.h"

namespace palvex {

namespace {

// Captions hold no accelerators; a literal "&" must stay visible.
QString MenuText(std::string_view caption) {
    // Qt reads a single & as the mnemonic marker, so it is doubled: "Save & Quit" becomes "Save &&
    // Quit" and shows one ampersand.
    return Q(caption).replace(QChar('&'), QStringLiteral("&&"));
}

void AddItems(QMenu& menu, const std::vector<TMenuItem>& items) {
    for (const TMenuItem& item : items) {
        QAction* action = menu.addAction(MenuText(item.Caption));
        action->setObjectName(QLatin1String(item.Name));
        action->setCheckable(item.Check != TCheck::None);
        action->setChecked(item.Check == TCheck::On);
        action->setShortcut(item.Shortcut);
        QObject::connect(action, &QAction::triggered, action,
                         [handler = item.Handler](bool checked) { handler(checked); });
        if (item.Keep) *item.Keep = action;
    }
}

}  // namespace

void BuildMenuBar(QMenuBar& bar, const std::vector<TMenu>& menus) {
    for (const TMenu& m : menus) {
        QMenu* menu = bar.addMenu(MenuText(m.Caption));
        menu->setObjectName(QLatin1String(m.Name));
        // The menu's own action gets the name too, so MenuAction can find a whole menu as well as
        // its items.
        menu->menuAction()->setObjectName(QLatin1String(m.Name));
        AddItems(*menu, m.Items);
        if (!m.Topic.empty()) {
            // Copied into a std::string so the lambda owns the text rather than viewing the
            // table's storage.
            const std::string topic(m.Topic);
            QObject::connect(menu, &QMenu::aboutToShow, menu, [topic] { ShowHelpTopic(topic); });
        }
    }
}

QMenu* BuildPopupMenu(QWidget& owner, const char* name, const std::vector<TMenuItem>& items) {
    auto* popup = new QMenu(&owner);
    popup->setObjectName(QLatin1String(name));
    AddItems(*popup, items);
    return popup;
}

QAction* MenuAction(const QWidget& root, const QString& name) {
    QAction* action = root.findChild<QAction*>(name);
    if (!action) qFatal("menu item %s does not exist", qPrintable(name));
    return action;
}

}  // namespace palvex
