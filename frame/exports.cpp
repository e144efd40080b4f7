// The library's three exports. Nothing is thrown across them.
#include <new>

#include "frame/root.h"
#include "qmk/formats.h"

using qmk::frame::Module;
using qmk::frame::ModuleState;
using qmk::frame::QmkFormatsLib;

QMK_EXPORT uint32_t QmkInitialize(void) {
    ModuleState& module = Module();
    if (module.root == nullptr) {
        // A failed allocation leaves the library uninitialised; the call can
        // be repeated.
        module.root = new (std::nothrow) QmkFormatsLib();
        if (module.root == nullptr) return QMK_E_CREATEFAILED;
    }
    ++module.initCount;
    return QMK_OK;
}

QMK_EXPORT uint32_t QmkGetInterface(void** out) {
    QmkFormatsLib* root = Module().root;
    if (root == nullptr) return QMK_E_NOTINITIALIZED;
    return root->QueryInterface(QMK_IID_IQmkFormats, out);
}

QMK_EXPORT uint32_t QmkFinalize(void) {
    ModuleState& module = Module();
    if (module.root == nullptr) return QMK_OK;
    if (--module.initCount == 0) {
        module.root->DeletingDestructor(1);
        module.root = nullptr;
    }
    return QMK_OK;
}
