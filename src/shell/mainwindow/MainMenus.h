#pragma once
// Menus built from tables: one row per item with its name, caption and
// handler, so an item and what it does are written in one place.

#include <QKeySequence>
#include <QString>
#include <concepts>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace palvex {

// What an item does when chosen; checkable items get their new state.
class TMenuHandler {
  public:
    template <class F>
    requires std::invocable<F&> TMenuHandler(F f)
        : run_([f = std::move(f)](bool) mutable { f(); }) {}
    template <class F>
    requires(std::invocable<F&, bool> && !std::invocable<F&>) TMenuHandler(F f)
        : run_(std::move(f)) {}

    void operator()(bool checked) const { run_(checked); }

  private:
    std::function<void(bool)> run_;
};

enum class TCheck { None, Off, On };

struct TMenuItem {
    const char* Name;  // objectName, for accessibility and tests
    std::string_view Caption;
    TMenuHandler Handler;
    TCheck Check = TCheck::None;
    // Where the window keeps the item, when it changes it later.
    QAction** Keep = nullptr;
    QKeySequence Shortcut = {};
};

struct TMenu {
    const char* Name;
    std::string_view Caption;
    std::string_view Topic;  // help topic shown when the menu opens; empty: none
    std::vector<TMenuItem> Items;
};

void BuildMenuBar(QMenuBar& bar, const std::vector<TMenu>& menus);
QMenu* BuildPopupMenu(QWidget& owner, const char* name, const std::vector<TMenuItem>& items);
// The action with objectName name below root; a missing one ends the program
// with the name in its message.
QAction* MenuAction(const QWidget& root, const QString& name);

}  // namespace palvex
