// Small builders for the dialogs' code-built forms: every control gets its
// form-style object name, layouts the spacing and margins of the forms.
#pragma once

#include <framekit/BaseDialog.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace dlgform {

// The dialog's own object name, window title and designed size. The frame
// keeps its flags but stays a window of its own when it has a parent.
inline void begin(QDialog* dialog, const char* name, int width, int height)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::Dialog);
    dialog->setObjectName(name);
    dialog->setWindowTitle(name);
    dialog->resize(width, height);
}

inline QGridLayout* grid(QWidget* owner, const char* name, int margin = 11)
{
    auto* g = new QGridLayout(owner);
    g->setObjectName(name);
    g->setSpacing(6);
    g->setContentsMargins(margin, margin, margin, margin);
    return g;
}

inline QGridLayout* innerGrid(const char* name)
{
    auto* g = new QGridLayout;
    g->setObjectName(name);
    g->setSpacing(6);
    return g;
}

template <typename W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = named<QLabel>(parent, name);
    l->setText(text);
    return l;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = named<QPushButton>(parent, name);
    b->setText(text);
    return b;
}

// A check box whose box shows on the frame's blue (the frame's style sheet
// draws none).
inline QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = named<QCheckBox>(parent, name);
    box->setText(text);
    box->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator{width:12px;height:12px;border:1px solid rgb(10,231,252);background:transparent;}"
        "QCheckBox::indicator:checked{background:rgb(10,231,252);}"));
    return box;
}

inline QSpacerItem* hspace(int w = 40, int h = 20)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Title text at point size 10, the buttons of `type`, as wide as the dialog.
inline void title(BaseDialog* dialog, const QString& text, ButtonType type)
{
    dialog->m_titleBar->setTitleContent(text, 10);
    dialog->m_titleBar->setButtonType(type);
    dialog->m_titleBar->setTitleWidth(dialog->width());
}

} // namespace dlgform
