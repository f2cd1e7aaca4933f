#include <thread>
struct Worker {
    std::thread m_thread; // declared only: a started thread is moved in
    std::thread *m_other = new std::thread;
};
