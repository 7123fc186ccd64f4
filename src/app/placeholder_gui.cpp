// orva_gui always has at least this translation unit, so the library exists before any form does.
namespace orva_gui_detail {
int placeholder = 0;
}
