// Compiled against one library's include path with a header of another layer: the layer check
// expects this to build where the header lies below and to fail where it lies above.
#include LAYER_PROBE_HEADER
