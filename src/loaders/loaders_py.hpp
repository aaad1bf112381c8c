// The module functions that load MPS and QPLIB files, and the hand-over of a
// loaded file to Python that every loading path shares.
#pragma once

#include "frame/frame.hpp"
#include "loaders/mps_model.hpp"
#include "loaders/qplib_model.hpp"

namespace quennic {

extern PyMethodDef load_mps_def;
extern PyMethodDef load_qplib_def;

// The tuple (Problem, instance-data dict) of a loaded MPS file.
PyObject* loaded_mps_to_python(mps::LoadedMps loaded);
// The tuple (Problem, instance-data dict), with the extra-data dict of the
// file's starting points and names as a third item when `extra_data`.
PyObject* loaded_qplib_to_python(qplib::LoadedQplib loaded, bool extra_data);

}  // namespace quennic
