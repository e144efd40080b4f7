// The example host program: loads libqmkformats at run time as a host does,
// initialises it, reaches IQmkFormats, and reports the library version and
// the live-object total before finalising.
//
//   qmk_example [path/to/libqmkformats.so]
//
// Without an argument it loads the library it was built against.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "qmk/formats.h"

namespace {

using InitializeFn = uint32_t (*)();
using GetInterfaceFn = uint32_t (*)(void**);
using FinalizeFn = uint32_t (*)();

// The three exports of a loaded library.
struct Exports {
    InitializeFn initialize = nullptr;
    GetInterfaceFn getInterface = nullptr;
    FinalizeFn finalize = nullptr;
};

// dlsym gives an object pointer; copy its bits into the function pointer.
template <class Fn>
bool Resolve(void* library, const char* name, Fn* out) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "qmk_example: %s not exported\n", name);
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(symbol), "function and object pointers differ");
    std::memcpy(out, &symbol, sizeof symbol);
    return true;
}

int Fail(const char* what, uint32_t code) {
    std::fprintf(stderr, "qmk_example: %s failed with result %u\n", what, code);
    return 1;
}

// Everything the host does between loading and unloading the library.
int Run(const char* path, const Exports& lib) {
    uint32_t rc = lib.initialize();
    if (rc != QMK_OK) return Fail("QmkInitialize", rc);

    void* root = nullptr;
    rc = lib.getInterface(&root);
    if (rc != QMK_OK) {
        lib.finalize();
        return Fail("QmkGetInterface", rc);
    }
    IQmkFormats* formats = static_cast<IQmkFormats*>(root);

    int32_t version = 0;
    int32_t live = 0;
    rc = formats->GetVersion(&version);
    if (rc == QMK_OK) rc = formats->GetObjectCount(&live);
    formats->Release();
    lib.finalize();
    if (rc != QMK_OK) return Fail("IQmkFormats", rc);

    std::printf("library: %s\n", path);
    std::printf("qmkformats version %d (0x%X)\n", version, static_cast<unsigned>(version));
    std::printf("live objects: %d\n", live);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : QMK_EXAMPLE_LIBRARY;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "qmk_example: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    Exports lib;
    int status = 1;
    if (Resolve(library, "QmkInitialize", &lib.initialize) &&
        Resolve(library, "QmkGetInterface", &lib.getInterface) &&
        Resolve(library, "QmkFinalize", &lib.finalize)) {
        status = Run(path, lib);
    }
    dlclose(library);
    return status;
}
