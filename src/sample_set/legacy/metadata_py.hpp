// The metadata of a legacy sample set to and from Python dicts.
#pragma once

#include "frame/frame.hpp"
#include "sample_set/legacy/metadata.hpp"

namespace quennic::legacy {

// A dict (the caller checks that it is one) as a JSON object: dicts become
// objects (str keys, else RuntimeError), lists and tuples arrays, then str,
// bool, int (OverflowError beyond 64 signed bits), float (NaN and the
// infinities null) and None; any other value raises TypeError
// "Unsupported type: <class 'set'>".
Metadata metadata_from_python(PyObject* dict);
// A new dict, keys in sorted order.
PyObject* metadata_to_python(const Metadata& metadata);

}  // namespace quennic::legacy
