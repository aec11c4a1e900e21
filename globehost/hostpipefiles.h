// Pipe lines opened from files: two actions under the pipe analyses' menu
// that hand a chosen line file to the pipe control registered with the hub
// as "Ductnet" ("OpenLine:" with a depth asked for; "OpenKml:" with the
// file's points on the ground, in scene coordinates). Without that control
// the console says so.
#pragma once

class QMenu;

void addPipeFileActions(QMenu* menu);
