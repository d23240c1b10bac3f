/*
 * Passes texts through the MLSystem table, from its source into its current language. This covers
 * a window's title, its action texts and tool tips, and then each child widget's tool tip and its
 * button, check box or label text. Check boxes grow to fit their new text.
 */
#include "shell/dialogs/TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "shell/QtText.h"
#include "shell/logic/Translate.h"

namespace palvex {

namespace {

// Longer control texts are left as they are.
constexpr qsizetype kMaxControlText = 4095;
// Room for the check mark beside a check box's text.
constexpr int kCheckMarkWidth = 22;

QString Tr(const QString& text) {
    const TMLSystem& s = MLSystem();
    // Round trip through UTF-8; only the result's Text is used.
    return Q(s.Translate(U8(text), s.Source, s.Current).Text);
}

QString TrHint(const QString& hint) {
    const TMLSystem& s = MLSystem();
    return Q(s.TranslateHint(U8(hint), s.Source, s.Current));
}

void TranslateWidget(QWidget& w) {
    if (!w.toolTip().isEmpty()) w.setToolTip(TrHint(w.toolTip()));
    if (auto* box = qobject_cast<QCheckBox*>(&w)) {
        box->setText(Tr(box->text()));
        // Text width plus 22 pixels for the mark. A box only grows, never shrinks.
        const int wanted = box->fontMetrics().horizontalAdvance(box->text()) + kCheckMarkWidth;
        if (wanted > box->width()) box->resize(wanted, box->height());
    } else if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
        if (button->text().size() <= kMaxControlText) button->setText(Tr(button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(&w)) {
        if (label->text().size() <= kMaxControlText) label->setText(Tr(label->text()));
    }
}

}  // namespace

void TranslateForm(QWidget& form) {
    const TMLSystem& s = MLSystem();
    if (s.Rows.empty() || s.Source == s.Current) return;
    form.setWindowTitle(Tr(form.windowTitle()));
    for (QAction* action : form.findChildren<QAction*>()) {
        action->setText(Tr(action->text()));
        action->setToolTip(TrHint(action->toolTip()));
    }
    // findChildren reaches widgets at any depth, not only direct children.
    for (QWidget* child : form.findChildren<QWidget*>())
        TranslateWidget(*child);
}

}  // namespace palvex
