// A window header.
#pragma once
