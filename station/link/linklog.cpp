/*
 * Sets the category's lowest enabled level to info, leaving warnings on.
 */
#include "skylooklink/linklog.h"

Q_LOGGING_CATEGORY(lcLinkFrames, "skylook.frames", QtInfoMsg)
