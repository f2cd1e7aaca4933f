#pragma once
// TEMPORARY: the movie kind with only what the object registry and the frame loop call; the
// movie object replaces this file.
#include "scene/QorvObject.h"

namespace qorv {

class Movie : public QorvObject {
public:
    //! A movie of class 9; it plays nothing yet.
    explicit Movie(const QorvObjectArgument &argument);
    ~Movie() override;

    //! The 2-D pass of the frame; nothing to draw yet.
    void Draw() {}
};

} // namespace qorv
