#pragma once
// A QApplication for the window tests and small helpers: a PDF made with cairo, the session
// test folder (program folder with layouts and tabs), copying a work folder aside and back.
#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/shared_qapp.h"
#include "tests/project/session/session_env.h"

namespace tl::test {

inline QApplication& App() { return SharedApp("childwin_tests"); }

// A PDF of `pages` pages, each with one line of text.
inline void MakePdf(const std::string& path, int pages, const char* text = "Explanation") {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 300, 200);
  cairo_t* cr = cairo_create(s);
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 20, 50);
    cairo_set_font_size(cr, 18);
    cairo_show_text(cr, text);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Copies every entry of `from` into `to` (created), replacing.
inline void CopyFolder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Clicks `item` of `tree` as a user does.
inline void ClickTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Right-clicks `item` of `tree` and clicks the action `name` of the context menu that opens;
// `window` is made the active window again afterwards.
inline void ChooseFromItemMenu(QWidget* window, QTreeWidget* tree, QTreeWidgetItem* item,
                               const char* name) {
  const QPoint pos = tree->visualItemRect(item).center();
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, pos);
  QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(tree->viewport(), &ev);
  QMenu* menu = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) menu = m;
  ASSERT_NE(menu, nullptr);
  QAction* a = menu->findChild<QAction*>(name);
  ASSERT_NE(a, nullptr) << name;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  QApplication::processEvents();
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

}  // namespace tl::test
