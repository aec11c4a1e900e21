// The track window ("current widget") of the real globehost as tests see it:
// its X ids, its picture on the screen and how much of it the globe covers.
#pragma once

#include "globehostharness.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace flightpathtest {

// Ids of the visible windows of the host titled `title`.
inline QStringList windowIds(globehosttest::Globehost& host, const QString& title)
{
    const QString out = globehosttest::xdotool({"search", "--all", "--onlyvisible", "--pid",
                                                QString::number(host.process().processId()), "--name",
                                                "^" + title + "$"});
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// The window's picture as it is on the screen.
inline QImage grabWindow(const QString& id)
{
    QRect r;
    for (const QString& line : globehosttest::xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
        const int v = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            r.moveLeft(v);
        else if (line.startsWith("Y="))
            r.moveTop(v);
        else if (line.startsWith("WIDTH="))
            r.setWidth(v);
        else if (line.startsWith("HEIGHT="))
            r.setHeight(v);
    }
    return r.isEmpty() ? QImage()
                       : QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Pixels of the picture that differ from its corner (the sky's clear colour).
inline int pixelsOffBackground(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QRgb sky = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += image.pixel(x, y) != sky;
    return n;
}

} // namespace flightpathtest
