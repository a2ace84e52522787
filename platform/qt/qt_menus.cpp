// The menu bar of a top-level window, built from the layer's menu and kept
// in step with it: WM_INITMENU before a popup opens, WM_COMMAND for a chosen
// item.
#include <QMenu>
#include <QMenuBar>

#include "qt_driver.h"
#include "qt_fonts.h"
#include "qt_text.h"
#include "qt_views.h"

namespace {
// Each popup QMenu carries here the HMENU it was built from, so sameShape notices when a popup has
// been swapped for another.
constexpr const char* kMenuProperty = "zekMenu";

// Either flag, grayed or disabled, turns the action off. Qt toggles a checkable action when the
// user picks it, so the layer's flag stays the truth and the next sync sets the mark again.
void showItemState(QAction* action, const WinMenuItem& item) {
  action->setText(ansiToQString(item.text));
  action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
  const bool checked = (item.flags & MF_CHECKED) != 0;
  action->setCheckable(checked);
  action->setChecked(checked);
}

// True when the widget's actions still match the menu's items one for one
// (then only their states changed).
bool sameShape(const QList<QAction*>& actions, const std::vector<WinMenuItem>& items) {
  // Equal sizes come first: the loop below, and syncStates after it, index both lists with the
  // same i.
  if (actions.size() != static_cast<qsizetype>(items.size())) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* action = actions[static_cast<qsizetype>(i)];
    const bool separator = (items[i].flags & MF_SEPARATOR) != 0;
    const bool popup = (items[i].flags & MF_POPUP) != 0;
    if (action->isSeparator() != separator || (action->menu() != nullptr) != popup) return false;
    // A different handle counts as a change even when the items look alike. Below the same handle
    // the comparison goes on through the nested popups.
    if (popup && action->menu()->property(kMenuProperty).toUInt() != items[i].popup) return false;
    if (popup && !sameShape(action->menu()->actions(), winGetMenuItems(items[i].popup))) return false;
  }
  return true;
}

// Call only after sameShape returned true for the same two lists, since nothing here checks the
// indexes. Nested popups are brought up to date in the same pass.
void syncStates(const QList<QAction*>& actions, const std::vector<WinMenuItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* action = actions[static_cast<qsizetype>(i)];
    if (action->isSeparator()) continue;
    showItemState(action, items[i]);
    if (action->menu() != nullptr) syncStates(action->menu()->actions(), winGetMenuItems(items[i].popup));
  }
}

// Declared ahead because addItem and fillMenu call each other, once for each level of nested
// popups.
void fillMenu(QWidget* container, HWND window, HMENU menu, const QFont& font);

// The container is the Qt parent of what is made here. A popup's action belongs to its QMenu,
// which is why applyMenu deletes the menu there and the bare action elsewhere.
void addItem(QWidget* container, HWND window, const WinMenuItem& item, const QFont& font) {
  if (item.flags & MF_SEPARATOR) {
    auto* separator = new QAction(container);
    separator->setSeparator(true);
    container->addAction(separator);
    return;
  }
  if (item.flags & MF_POPUP) {
    auto* popup = new QMenu(container);
    popup->setFont(font);
    popup->setProperty(kMenuProperty, static_cast<unsigned>(item.popup));
    fillMenu(popup, window, item.popup, font);
    QAction* action = popup->menuAction();
    showItemState(action, item);
    container->addAction(action);
    return;
  }
  auto* action = new QAction(container);
  showItemState(action, item);
  // The lambda runs long after the fill, when the item reference may be gone, so it takes the
  // window and id by value.
  const WORD id = item.id;
  QObject::connect(action, &QAction::triggered, action, [window, id] { winUserChooseMenuItem(window, id); });
  container->addAction(action);
}

void fillMenu(QWidget* container, HWND window, HMENU menu, const QFont& font) {
  for (const WinMenuItem& item : winGetMenuItems(menu)) addItem(container, window, item, font);
}

}  // namespace

// Updates texts, grays and checks only. It runs while a popup is about to show, so it never
// rebuilds: with another menu handle or a changed shape the bar stays as it is, and building is
// left to applyMenu.
void QtDriver::syncMenuStates(HWND window, View& view) {
  if (!view.menuBar) return;
  WinWindowInfo info;
  if (!winGetWindowInfo(window, &info) || info.menu != view.menu) return;
  const std::vector<WinMenuItem> items = winGetMenuItems(info.menu);
  if (sameShape(view.menuBar->actions(), items)) syncStates(view.menuBar->actions(), items);
}

// Has three outcomes: no menu deletes the bar, the same menu in the same shape gets new states
// only, and anything else empties the bar and fills it again. Keeping the actions in the second
// case leaves an open popup undisturbed.
void QtDriver::applyMenu(HWND window, View& view, const WinWindowInfo& info) {
  if (!view.topLevel || !view.widget) return;
  if (info.menu == 0) {
    if (view.menuBar) delete view.menuBar.data();
    view.menu = 0;
    return;
  }
  const std::vector<WinMenuItem> items = winGetMenuItems(info.menu);
  if (view.menuBar && view.menu == info.menu && sameShape(view.menuBar->actions(), items)) {
    syncStates(view.menuBar->actions(), items);
    return;
  }
  if (!view.menuBar) {
    view.menuBar = new QMenuBar(view.widget);
    // Keeps the bar a child widget inside the window, also on platforms with a global menu bar;
    // the geometry set below relies on that.
    view.menuBar->setNativeMenuBar(false);
    view.menuBar->setFont(qtFontFor(WinFont{}));
  }
  QMenuBar* bar = view.menuBar.data();
  // Popups that are open stay alive until they close: they are taken out
  // of the bar and deleted later.
  for (QAction* action : bar->actions()) {
    bar->removeAction(action);
    if (QMenu* popup = action->menu())
      popup->deleteLater();
    else
      action->deleteLater();
  }
  fillMenu(bar, window, info.menu, bar->font());
  // Only the bar's own popups are connected. Their nested popups need no connection, because
  // syncStates descends into them.
  for (QAction* action : bar->actions()) {
    QMenu* popup = action->menu();
    if (popup == nullptr) continue;
    // The user opens the menu: WM_INITMENU first, then the items as the
    // program has just set them.
    QObject::connect(popup, &QMenu::aboutToShow, popup, [this, window] {
      winUserInitMenu(window);
      // WM_INITMENU runs program code that may change or destroy windows, so the view is looked up
      // afresh afterwards instead of being captured.
      const auto it = views_.find(window);
      if (it != views_.end()) syncMenuStates(window, it->second);
    });
  }
  view.menu = info.menu;
  bar->setEnabled(info.enabled);
  bar->setGeometry(0, 0, view.widget->width(), menuBarHeight_);
  bar->show();
}
