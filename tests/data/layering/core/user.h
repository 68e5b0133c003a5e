// A core header with a forbidden include and a Qt one.
#pragma once
#include <QWidget>
#include "ui/frame.h"
