// The tab icon of each document icon key; an unknown key shows the default.
import {
  Activity,
  AlertTriangle,
  Bell,
  Bot,
  Briefcase,
  Compass,
  FileText,
  HardDrive,
  Heart,
  LayoutDashboard,
  MessageCircle,
  MessageSquare,
  Package,
  Radio,
  Settings,
  ShoppingBag,
  Star,
  User,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';

const ICONS: Readonly<Record<string, LucideIcon>> = {
  chats: MessageCircle,
  wallet: Wallet,
  products: Package,
  orders: ShoppingBag,
  work: Briefcase,
  profile: User,
  settings: Settings,
  storage: HardDrive,
  alerts: AlertTriangle,
  notifications: Bell,
  rating: Star,
  discovery: Compass,
  favorites: Heart,
  reviews: MessageSquare,
  bots: Bot,
  activity: Activity,
  channels: Radio,
  groups: Users,
  'seller-dashboard': LayoutDashboard,
};

export function documentIcon(iconKey: string): LucideIcon {
  return Object.prototype.hasOwnProperty.call(ICONS, iconKey) ? ICONS[iconKey] : FileText;
}
