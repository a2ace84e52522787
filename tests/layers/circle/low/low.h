/*
 * Declares low(), which high() calls, and includes no other header.
 */
#pragma once

int low();
