// Keeps orva_sim a library before the simulator has sources of its own.
namespace orva_sim_detail {
int placeholder = 0;
}
