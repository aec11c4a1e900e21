// An icon whose picture is read from its file when it is first drawn, not
// when the icon is made. Lineworks shows pictures from the resources of
// another plug-in (Patroltools), which the host loads after it: an icon read
// in Lineworks' constructors would find nothing. Until the file can be read
// the icon draws nothing and asks again on the next paint.
#pragma once

#include <QIcon>
#include <QString>

namespace lineworks {

QIcon lateIcon(const QString& file);

} // namespace lineworks
