// Qt's own texts in the window's dialogs and buttons (the colour and folder
// choosers, the message boxes' buttons and "Show Details...", the edit
// boxes' menus) in the window's language: a translator that asks the
// programs' catalog, where these texts stand with Qt's context (msgctxt).
#pragma once

#include <vector>

class QApplication;

namespace kelvane {

struct t_qt_text {
    const char* context;
    const char* source;
};

// Marks a text of Qt's for the catalog.
constexpr t_qt_text qt_text(const char* context, const char* source) { return {context, source}; }

// The texts of Qt's that the window's dialogs show, each translated in the
// catalog.
extern const std::vector<t_qt_text> shown_qt_texts;

// From then on, Qt's texts come through the catalog.
void install_qt_texts(QApplication& application);

}  // namespace kelvane
