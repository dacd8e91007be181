#pragma once

// Gives back memory that loading held on to and nothing will read again: the texture pages
// faulted in ahead of need and the free pages of the C heap. Call once loading is over; a
// later load works as before, only its textures fault their pages in themselves.
void releaseSpareMemory();
