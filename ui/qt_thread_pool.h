#pragma once

// Qt's raster painting hands every fill of more than about a hundred spans
// (a tall polygon, a long line, a scroll bar), and every conversion or
// smooth scaling of a large image, to its global thread pool and waits for
// the pieces. The pool makes its threads the first time it needs them, and
// a thread it cannot make then (no address space left for a stack, a
// process limit) leaves its piece unrun and the painter waiting forever.
// So every program that paints makes the pool's threads once, at start,
// while memory is plentiful, and keeps them: the pool never makes a thread
// again, and a paint late in a run waits only on threads that exist.
//
// Needs the application object; may be called again, and then does nothing
// more. Returns how many threads the pool holds: as many as Qt would use,
// fewer where the system lets the process make no more, and 0 where it
// cannot make one, in which case nothing may paint.
int keepQtThreadsReady();
