// Stands in for a zorp that never ends, where a test makes sure that a case
// which hangs fails by itself, named, and the runner goes on with the next.
#include <chrono>
#include <thread>

int main()
{
    std::this_thread::sleep_for(std::chrono::hours(1));
}
