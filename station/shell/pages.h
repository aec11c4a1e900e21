// The camera and data pages the main window places, each in its own file
// under station/ui.
#pragma once

// The camera management pages (station/ui/camera).
#include "addcameradialog.h"
#include "cameramaintainwidget.h"
#include "cameramarkerinfowidget.h"
#include "camerasetwidget.h"
#include "exposuresetwidget.h"
#include "ftpprogresswidget.h"
#include "gis_widget.h"
#include "statewidget.h"
#include "systemsetwidget.h"
#include "videowidget.h"

// The data analysis pages (station/ui/data).
#include "datasetwidget.h"
#include "datawidget.h"
