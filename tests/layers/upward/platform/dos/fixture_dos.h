// The lower layer's header (the window layer may include it).
#pragma once
int fixtureDosCall();
