#include <thread>
void Start() {
    std::thread writer([] {});
    writer.detach();
    // std::thread([] {}) in a comment is not read
    const char *text = "pthread_create in a string is not read";
    (void)text;
}
