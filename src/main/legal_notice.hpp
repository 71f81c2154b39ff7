#pragma once
// The legal notice in English, Hindi and Marathi that scrolls across the top of the main window.

namespace kestrolane {

inline constexpr const char* LEGAL_NOTICE =
    "⚠️ LEGAL NOTICE: Kestrolane is strictly intended for only cropping, layout and printing of cards. Any "
    "unauthorized alteration, manipulation, fabrication or misrepresentation of card information is strictly "
    "prohibited. | ⚠️ कानूनी सूचना: Kestrolane का उपयोग केवल क्रॉपिंग, लेआउट एवं प्रिंटिंग के लिए किया जाता है। "
    "दस्तावेज़ की जानकारी में अनधिकृत बदलाव, छेड़छाड़, जालसाजी या गलत प्रस्तुति सख्त प्रतिबंधित है। | ⚠️ कायदेशीर सूचना: "
    "Kestrolane चा वापर केवळ क्रॉपिंग, लेआउट व प्रिंटिंगसाठी करण्यात यावा. कागदपत्रातील माहितीमध्ये अनधिकृत बदल, "
    "फेरफार, बनावटपणा किंवा चुकीचे सादरीकरण करणे सक्त मनाई आहे। | ";

} // namespace kestrolane
