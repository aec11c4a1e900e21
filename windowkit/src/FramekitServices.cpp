/*
 * Holds the answerers and folder names as state shared by the whole process. The two file
 * functions consult g_files and fall back to Qt's dialog when it is empty, while the message box
 * answerer is only kept here for callers to fetch.
 */
#include <framekit/FramekitServices.h>

#include <QFileDialog>

namespace framekit {

namespace {
MessageBoxAnswerer g_boxes;
FileDialogAnswerer g_files;
QString g_dataFolder;
QString g_baseFolder;
} // namespace

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    // Handing back the old answerer lets a caller install it again afterwards.
    MessageBoxAnswerer previous = std::move(g_boxes);
    g_boxes = std::move(answerer);
    return previous;
}

MessageBoxAnswerer messageBoxAnswerer()
{
    // Returns a copy, so a later replacement does not affect a caller already holding one.
    return g_boxes;
}

FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer)
{
    FileDialogAnswerer previous = std::move(g_files);
    g_files = std::move(answerer);
    return previous;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    // The first argument, false here and true for saving, lets one answerer serve both kinds of
    // dialog.
    if (g_files)
        return g_files(false, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    if (g_files)
        return g_files(true, caption, proposed, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

void setDataFolder(const QString& folder) { g_dataFolder = folder; }
QString dataFolder() { return g_dataFolder; }
void setBaseFolder(const QString& folder) { g_baseFolder = folder; }
QString baseFolder() { return g_baseFolder; }

} // namespace framekit

// The library's C entry: hosts may call it like a plug-in's; it does nothing.
extern "C" FRAMEKIT_EXPORT void Create() {}
