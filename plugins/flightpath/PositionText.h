// The two fields of "定位点" read as a position.
#pragma once

#include <QString>

// Reads a longitude and a latitude, each the number its field starts with;
// false with `error` set when either is no number or out of range.
bool readPosition(const QString& longitudeText, const QString& latitudeText, double& longitude, double& latitude,
                  QString& error);
