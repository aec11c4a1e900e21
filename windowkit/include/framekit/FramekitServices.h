// What Framekit's dialogs take from their host: one replaceable service for
// message boxes and file dialogs (tests and unattended runs answer them
// without a person), and the folders its files live in.
#pragma once

#include <framekit/FramekitExport.h>

#include <QString>

#include <functional>

class QWidget;

namespace framekit {

// Answers a message box instead of showing it: (title, text, MessageType,
// MessageButtonType) -> the result showMyMessageBox returns.
using MessageBoxAnswerer = std::function<int(const QString& title, const QString& text, int type, int buttons)>;
// Answers a file dialog instead of showing it: (save, caption, proposed
// file or folder, filter) -> the chosen path, or "" for none.
using FileDialogAnswerer =
    std::function<QString(bool save, const QString& caption, const QString& proposed, const QString& filter)>;

// Install an answerer (an empty one shows dialogs again); each returns the
// one it replaces. GUI thread only.
FRAMEKIT_EXPORT MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);
FRAMEKIT_EXPORT MessageBoxAnswerer messageBoxAnswerer();
FRAMEKIT_EXPORT FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer);

FRAMEKIT_EXPORT QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter);
FRAMEKIT_EXPORT QString getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                        const QString& filter);

// The installation's data folder (the projection library "prjPath/" lives
// there; the host sets it to the globe's data folder) and the writable base
// folder (the projection form's "tempTxt.txt"). Both default to the current
// folder.
FRAMEKIT_EXPORT void setDataFolder(const QString& folder);
FRAMEKIT_EXPORT QString dataFolder();
FRAMEKIT_EXPORT void setBaseFolder(const QString& folder);
FRAMEKIT_EXPORT QString baseFolder();

} // namespace framekit
