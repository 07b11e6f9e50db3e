// Every part of Quillane's layer over the operating system, for code that
// has not yet named the parts it uses. New code includes those headers.
#pragma once

#include "platform/console.h"
#include "platform/digest.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/resources.h"
