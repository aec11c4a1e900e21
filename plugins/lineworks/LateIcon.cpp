/*
 * Builds a QIcon around an engine that holds a file path and a QIcon, null at first. Painting,
 * pixmap and size requests all pass through one loader, which tries the file until a picture is
 * there and then reuses it.
 */
#include "LateIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>

namespace lineworks {

namespace {

class LateIconEngine : public QIconEngine
{
public:
    explicit LateIconEngine(const QString& file) : m_file(file) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (const QIcon* icon = picture())
            icon->paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QIcon* icon = picture();
        return icon ? icon->pixmap(size, mode, state) : QPixmap();
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QIcon* icon = picture();
        // Until a picture is loaded the requested size is reported back unchanged.
        return icon ? icon->actualSize(size, mode, state) : size;
    }
    QIconEngine* clone() const override { return new LateIconEngine(*this); }
    QString key() const override { return QStringLiteral("LateIconEngine"); }

private:
    const QIcon* picture()
    {
        // Testing for the file first keeps m_icon null while the path leads nowhere, so a later
        // call tries again.
        if (m_icon.isNull() && QFileInfo::exists(m_file))
            m_icon = QIcon(m_file);
        return m_icon.isNull() ? nullptr : &m_icon;
    }

    QString m_file;
    QIcon m_icon;
};

} // namespace

QIcon lateIcon(const QString& file)
{
    return QIcon(new LateIconEngine(file));
}

} // namespace lineworks
