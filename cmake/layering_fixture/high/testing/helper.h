#pragma once
// test support in a folder its component does not declare test-only
