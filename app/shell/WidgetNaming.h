// Object names for the windows' controls: tests and the layout find controls by them.
#pragma once

#include <QLatin1String>
#include <QLineEdit>
#include <QWidget>

template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A field that shows a value the user cannot edit.
inline QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    return edit;
}
