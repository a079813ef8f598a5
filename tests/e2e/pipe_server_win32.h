#pragma once

// How pipe_server tells who connected first, by its exit status.

namespace e2e::pipe_server {

enum exit_status : int {
    // The first client wrote the marker: the test, after the tool had run.
    test_came_first = 0,
    // A client connected and wrote no marker: someone came before the test.
    another_came_first = 1,
    no_client = 2,
    cannot_serve = 3,
};

} // namespace e2e::pipe_server
