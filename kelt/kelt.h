#pragma once
// The box store library: include this one header.
//
//   kelt/value.h    Key, Value and its containers (List, Map, typed lists, DateTime)
//   kelt/binary.h   Reader and Writer of typed values, the codes on disk
//   kelt/adapter.h  Adapter, RecordAdapter<T>, Fields, Registry
//   kelt/box.h      Store (init, registerAdapter, openBox) and Box (get, put, add, ...)
//   kelt/error.h    Error, FormatError, LockedError, CompactionError

#include "kelt/adapter.h"
#include "kelt/binary.h"
#include "kelt/box.h"
#include "kelt/error.h"
#include "kelt/value.h"
