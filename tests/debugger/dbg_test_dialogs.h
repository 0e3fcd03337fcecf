// Answering the debugger's modal dialogs from inside their own main loop.
#pragma once
#include <functional>
#include <string>

#include <gtk/gtk.h>

// The widget named name inside w, or null.
GtkWidget* DbgFindNamed(GtkWidget* w, const char* name);

// Runs open (which shows a modal dialog and returns when it closes); the first visible dialog is
// given to fill and then answered with response. Returns the dialog's title, or "<no dialog>".
std::string DbgAnswerDialog(const std::function<void()>& open, const std::function<void(GtkWidget*)>& fill,
                            int response);
